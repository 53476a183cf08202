#pragma once

#include <functional>
#include <mutex>

namespace sayloft {

// The observer of the desktop's consent dialog as a capture backend keeps it: replaced from any
// thread while a capturing thread tells it, and held locked while it is told, so that it is never
// told after it has been replaced. Kept by value in each backend that asks the user.
class ConsentRelay
{
public:
    using Observer = std::function<void(bool waiting)>;

    // Empty: nobody is told.
    void setObserver(Observer observer);
    // Tells the observer `waiting` on the calling thread; blocks a replacement meanwhile.
    void tell(bool waiting);

private:
    std::mutex m_mutex;
    Observer m_observer;
};

} // namespace sayloft
