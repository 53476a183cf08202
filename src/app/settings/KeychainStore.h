#pragma once

#include "common/AppIdentity.h"
#include "common/SerialWorker.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string_view>

namespace sayloft {

class Defaults;
class Keychain;

// The user's secrets by account name ("elevenlabs" holds the user's own API key), kept in the
// keyring under the application's service. An item that the earlier build left under its own
// service is moved over once per account, by the first read that finds nothing here; the flag
// "keychainMoved.<account>" in the standard defaults records that the earlier service answered.
// Lives on the main thread; the keyring calls run on a worker thread of its own, one at a time,
// each bounded by the keychain, and the results come back on the main thread. Values are never
// logged.
class KeychainStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::string_view kService = kBundleIdentifier;
    static constexpr std::string_view kFormerService = "com.example.Quillmark";
    static constexpr std::string_view kMovedFlagPrefix = "keychainMoved.";

    KeychainStore(Keychain& keychain, Defaults& defaults, QObject* parent = nullptr);
    ~KeychainStore() override;

    // The value stored for `account`, or moved over from the earlier service; nothing when there is
    // none, when the stored bytes are not UTF-8, or when the keyring cannot be reached.
    QCoro::Task<std::optional<QString>> get(QString account);
    // Stores `value` for `account`, replacing the earlier value in one step: when the store fails
    // the earlier value stays. An empty value removes the item. True once stored (or removed).
    QCoro::Task<bool> set(QString value, QString account);
    // Removes the item of `account`; true when it is gone, also when there was none.
    QCoro::Task<bool> remove(QString account);

private:
    Keychain& m_keychain;
    Defaults& m_defaults;
    SerialWorker m_worker;
};

} // namespace sayloft
