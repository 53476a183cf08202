#pragma once

#include "Geometry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusMessage;

namespace sayloft {

// A developer's way to start a reading from another process: a signal on the session bus (path
// "/com/sayloft/app", interface "com.sayloft.app", member "devActivate") carrying one string "x,y"
// in global top-left screen points. Any process of the session may send it, so the coordinator
// listens only while the developer switch "devRemoteTrigger" is on. Main thread; owned by the
// coordinator, and the subscription ends with this object.
class DevTrigger final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kPath = "/com/sayloft/app";
    static constexpr const char* kInterface = "com.sayloft.app";
    static constexpr const char* kMember = "devActivate";

    // Given the point the signal asked for; absent means the pointer's position.
    using Activate = std::function<void(std::optional<ScreenPoint> point)>;

    explicit DevTrigger(Activate activate, QObject* parent = nullptr);
    ~DevTrigger() override;

    // Subscribes to the signal on the session bus; false when there is no session bus.
    bool listen();
    // What one signal with these arguments does: a string argument is parsed with pointFrom(),
    // anything else reads at the pointer.
    void deliver(const QVariantList& arguments);

    // The point of "x,y": the text split at commas (empty pieces dropped), each piece taken when it
    // is a finite decimal number ("12", "-3.5", "1e2"), others dropped; a point only when exactly two
    // numbers remain. "nan", "inf" and hexadecimal pieces are not numbers here.
    static std::optional<ScreenPoint> pointFrom(const QString& text);

private slots:
    void received(const QDBusMessage& message);

private:
    Activate m_activate;
    bool m_listening = false;
};

} // namespace sayloft
