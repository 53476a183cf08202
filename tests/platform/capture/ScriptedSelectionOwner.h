#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sayloft::test {

// An X client of the test's own that owns the PRIMARY selection from windows of its own and answers
// the requests for it as a test scripts: each window has the text it hands over, or none (it then
// refuses), and a request may be held back and answered only when the next request comes, late for
// the request it belongs to. Serves on a thread of its own with a connection of its own (the
// environment's display), so a reader may wait for it on another thread; every call here waits
// until that thread has done what it asks.
class ScriptedSelectionOwner
{
public:
    ScriptedSelectionOwner();
    ~ScriptedSelectionOwner();
    ScriptedSelectionOwner(const ScriptedSelectionOwner&) = delete;
    ScriptedSelectionOwner& operator=(const ScriptedSelectionOwner&) = delete;

    bool isOpen() const;
    // A new top-level window of its own (never mapped); 0 when it could not make one.
    std::uint32_t createWindow();
    // Takes the selection for `window`, which hands over `text` from now on, or refuses without one.
    void own(std::uint32_t window, std::optional<std::string> text);
    // The next request is held back; the request after it has the held one answered first, with
    // what its window handed over when it was asked.
    void holdNextRequest();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft::test
