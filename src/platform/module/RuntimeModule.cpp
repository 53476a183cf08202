#include "module/RuntimeModule.h"

#include <QLibrary>

#include <system_error>

namespace sayloft {

RuntimeModule::RuntimeModule(std::filesystem::path folder, std::string name)
    : m_path(std::move(folder) / (name + ".so"))
{
}

RuntimeModule::~RuntimeModule()
{
    // QLibrary leaves the module loaded when it goes; objects the module made may outlive this.
}

RuntimeModule::AnyFunction RuntimeModule::address(const char* symbol)
{
    const std::lock_guard lock(m_mutex);
    if (!m_tried) {
        m_tried = true;
        // A bare name would be searched for along the library path: only the program's own file.
        if (!m_path.has_parent_path() || !m_path.is_absolute()) {
            m_error = m_path.filename().string() + " cannot be loaded: the program's own folder is unknown";
            return nullptr;
        }
        auto library = std::make_unique<QLibrary>(QString::fromStdString(m_path.string()));
        if (library->load())
            m_library = std::move(library);
        else
            m_error = m_path.filename().string() + " cannot be loaded: " + library->errorString().toStdString();
    }
    if (!m_library)
        return nullptr;
    const QFunctionPointer found = m_library->resolve(symbol);
    if (!found)
        m_error = m_path.filename().string() + " lacks " + symbol;
    return found;
}

std::string RuntimeModule::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

std::filesystem::path RuntimeModule::programFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return (program.parent_path() / ".." / SAYLOFT_MODULES_FOLDER).lexically_normal();
}

} // namespace sayloft
