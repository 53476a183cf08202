#pragma once

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace sayloft::test {

// A window of the test's that takes the keyboard focus and records what each key typed into it
// gives, as key symbol names ("egrave", "7"), read through the layout the server has when the
// window is made. Stands for any text field: a key another client grabbed never reaches it.
class TextWindow
{
public:
    explicit TextWindow(const std::string& displayName);
    ~TextWindow();
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // Whether the window is mapped and has the focus.
    bool isReady() const;
    // The key symbols typed into it, up to and without the first Return, waiting at most
    // `timeoutMs` for that Return; nothing when it does not come.
    std::vector<std::string> typedUntilReturn(int timeoutMs = 5000);

private:
    Display* m_display = nullptr;
    unsigned long m_window = 0;
    bool m_ready = false;
};

} // namespace sayloft::test
