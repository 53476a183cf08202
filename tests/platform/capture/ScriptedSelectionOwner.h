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
    // When a held request's late answer is written, beside the answer to the request it comes with.
    enum class LateWrite {
        First, // its text, then its notice, before the other request's answer
        Amid, // its text after the other request's text and before that request's notice
    };
    // The next request is held back and answered, with what its window handed over when it was
    // asked, when the `later`-th request after it comes, in the order `write` says.
    void holdNextRequest(int later = 1, LateWrite write = LateWrite::First);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft::test
