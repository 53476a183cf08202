#include "coordinator/DevTrigger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace sayloft {

namespace {

// A plain decimal: a sign, digits with an optional fraction, an optional exponent. No spaces,
// no hexadecimal, no "nan" or "inf", which a general number parser would take.
const QRegularExpression& decimalPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z)"));
    return pattern;
}

std::optional<double> finiteDecimal(const QString& piece)
{
    if (!decimalPattern().match(piece).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt; // "1e999" overflows
    return value;
}

} // namespace

DevTrigger::DevTrigger(Activate activate, QObject* parent)
    : QObject(parent)
    , m_activate(std::move(activate))
{
}

DevTrigger::~DevTrigger()
{
    if (m_listening) {
        QDBusConnection::sessionBus().disconnect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
            QString::fromLatin1(kMember), this, SLOT(received(QDBusMessage)));
    }
}

bool DevTrigger::listen()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A slot taking the whole message hears the signal whatever its arguments are.
    m_listening = bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(kMember), this, SLOT(received(QDBusMessage)));
    return m_listening;
}

void DevTrigger::received(const QDBusMessage& message)
{
    deliver(message.arguments());
}

void DevTrigger::deliver(const QVariantList& arguments)
{
    std::optional<ScreenPoint> point;
    if (!arguments.isEmpty() && arguments.first().metaType() == QMetaType::fromType<QString>())
        point = pointFrom(arguments.first().toString());
    m_activate(point);
}

std::optional<ScreenPoint> DevTrigger::pointFrom(const QString& text)
{
    std::vector<double> numbers;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<double> number = finiteDecimal(piece))
            numbers.push_back(*number);
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return ScreenPoint { numbers[0], numbers[1] };
}

} // namespace sayloft
