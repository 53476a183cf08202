#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

class QLibrary;

namespace sayloft {

// One of the program's own optional libraries: a module built with the program that holds a
// backend and links the large libraries only that backend needs (the keyring's, Qt Multimedia, the
// language detector). It is loaded the first time its feature is used, so that those libraries are
// loaded and bound then instead of at every start. A module is never unloaded: the objects it made
// may live until the program ends. Any thread; loading happens once, under a lock.
class RuntimeModule
{
public:
    // `folder` holds the module's file `name` + ".so"; nothing is read before entry() is called.
    RuntimeModule(std::filesystem::path folder, std::string name);
    ~RuntimeModule();
    RuntimeModule(const RuntimeModule&) = delete;
    RuntimeModule& operator=(const RuntimeModule&) = delete;

    // The module's function `symbol`, the module loaded first if it is not yet; nullptr when it
    // cannot be loaded or lacks the function, and error() then says why. A failed load is not
    // tried again.
    template <typename Function> Function* function(const char* symbol)
    {
        return reinterpret_cast<Function*>(address(symbol));
    }

    // Why the module or a function of it could not be found ("" when nothing failed).
    std::string error() const;

    // Where the program's modules are: the package's private library folder beside the folder that
    // holds the running program (the package installs it in bin/, the build keeps the same layout),
    // so that an installed program and a build folder each find their own and no install path is
    // built in.
    static std::filesystem::path programFolder();

private:
    using AnyFunction = void (*)();
    AnyFunction address(const char* symbol);

    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::unique_ptr<QLibrary> m_library; // guarded by m_mutex
    bool m_tried = false;
    std::string m_error;
};

} // namespace sayloft
