#include "settings/KeychainStore.h"

#include "defaults/Defaults.h"
#include "keychain/Keychain.h"

#include <QPointer>
#include <QStringDecoder>

#include <string>

namespace sayloft {

namespace {

// The stored bytes as text; nothing when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const std::string& bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// What the keyring side of a read found.
struct ReadOutcome
{
    std::optional<QString> value;
    bool formerServiceAnswered = false; // the earlier service said whether it holds an item
};

} // namespace

KeychainStore::KeychainStore(Keychain& keychain, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_defaults(defaults)
    , m_worker(QStringLiteral("Sayloft.keyring"))
{
}

KeychainStore::~KeychainStore()
{
    m_worker.stop();
}

QCoro::Task<std::optional<QString>> KeychainStore::get(QString account)
{
    const QPointer<KeychainStore> self(this);
    const std::string accountName = account.toStdString();
    const std::string flagKey = std::string(kMovedFlagPrefix) + accountName;
    const bool moved = m_defaults.boolValue(flagKey);
    Keychain* keychain = &m_keychain;
    // One job, so that no other call of this store runs between the reads and the move.
    auto read = [keychain, accountName, moved]() -> ReadOutcome {
        const auto current = keychain->lookup(std::string(kService), accountName);
        if (current.status == KeychainStatus::Ok) {
            if (auto value = decodeUtf8(current.value)) {
                return { std::move(value), false };
            }
        }
        if (moved) {
            return {};
        }
        const auto former = keychain->lookup(std::string(kFormerService), accountName);
        ReadOutcome outcome;
        outcome.formerServiceAnswered
            = former.status == KeychainStatus::Ok || former.status == KeychainStatus::NotFound;
        if (former.status == KeychainStatus::Ok) {
            outcome.value = decodeUtf8(former.value);
            if (outcome.value) {
                // The earlier item stays where it is; whether the copy was stored is not looked at.
                keychain->store(std::string(kService), accountName, former.value);
            }
        }
        return outcome;
    };
    ReadOutcome outcome;
    try {
        outcome = co_await m_worker.run(std::move(read));
    } catch (const WorkerStopped&) {
        co_return std::nullopt;
    }
    if (!self) {
        co_return std::nullopt;
    }
    // Set only once the earlier service answered: a keyring that could not be reached now is asked
    // again on a later read.
    if (outcome.formerServiceAnswered) {
        m_defaults.setValue(flagKey, true);
    }
    co_return outcome.value;
}

QCoro::Task<bool> KeychainStore::set(QString value, QString account)
{
    if (value.isEmpty()) {
        co_return co_await remove(std::move(account));
    }
    Keychain* keychain = &m_keychain;
    auto store = [keychain, account = account.toStdString(), bytes = value.toStdString()] {
        return keychain->store(std::string(kService), account, bytes) == KeychainStatus::Ok;
    };
    try {
        co_return co_await m_worker.run(std::move(store));
    } catch (const WorkerStopped&) {
        co_return false;
    }
}

QCoro::Task<bool> KeychainStore::remove(QString account)
{
    Keychain* keychain = &m_keychain;
    auto clear = [keychain, account = account.toStdString()] {
        const auto status = keychain->clear(std::string(kService), account);
        return status == KeychainStatus::Ok || status == KeychainStatus::NotFound;
    };
    try {
        co_return co_await m_worker.run(std::move(clear));
    } catch (const WorkerStopped&) {
        co_return false;
    }
}

} // namespace sayloft
