/*
 * Gathers write failures from two sources, the defaults' per-domain write reports and the queue
 * store's save results, and turns them into one sentence for the user. Reports come from the
 * defaults' own writer thread and are queued onto this object's thread before any state is
 * touched. Settings failures are kept per domain, and the queue's failure is kept as one optional
 * error. Each report logs the start, change or end of a failure, then update() rebuilds the
 * sentence and signals only when its text differs.
 */
#include "settings/StorageStatus.h"

#include "defaults/Defaults.h"
#include "log/Logger.h"
#include "settings/QueueStore.h"

#include <QMetaObject>

namespace sayloft {

namespace {

constexpr std::string_view kCategory = "storage";

QString reasonText(const WriteError& error)
{
    return QString::fromStdString(error.reason());
}

} // namespace

StorageStatus::StorageStatus(Defaults& defaults, QueueStore& queue, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_queue(queue)
    , m_logger(logger)
{
    // The defaults write on a thread of their own; the report is carried over to this one.
    m_defaults.setWriteReport([this](std::string_view domain, const std::optional<WriteError>& error) {
        // The queued call owns a copy of the domain name, because the string_view is not kept past
        // the callback that received it.
        QMetaObject::invokeMethod(
            this, [this, name = std::string(domain), error] { settingsWritten(name, error); }, Qt::AutoConnection);
    });
    connect(&m_queue, &QueueStore::saveResult, this, &StorageStatus::queueSaved);
    // Reading the queue's state once here reports a save failure that began before this object
    // existed.
    queueSaved();
}

StorageStatus::~StorageStatus()
{
    m_defaults.setWriteReport({});
}

void StorageStatus::settingsWritten(const std::string& domain, const std::optional<WriteError>& error)
{
    const auto found = m_failingDomains.find(domain);
    if (error) {
        // Logged only when the domain starts failing or its error differs from the one kept, so a
        // repeated identical failure logs once.
        if (found == m_failingDomains.end() || found->second != *error) {
            m_logger.error(kCategory, "cannot save the settings to " + error->describe());
        }
        m_failingDomains.insert_or_assign(domain, *error);
    } else if (found != m_failingDomains.end()) {
        // The kept error's file is read before the entry is erased.
        m_logger.notice(kCategory, "the settings are saved again to " + found->second.file.string());
        m_failingDomains.erase(found);
    }
    update();
}

void StorageStatus::queueSaved()
{
    const auto& error = m_queue.saveError();
    if (error && error != m_queueError) {
        m_logger.error(kCategory, "cannot save the queue to " + error->describe());
    } else if (!error && m_queueError) {
        m_logger.notice(kCategory, "the queue is saved again to " + m_queueError->file.string());
    }
    m_queueError = error;
    update();
}

void StorageStatus::update()
{
    // With several failing domains, only the first in key order supplies the reason shown.
    const WriteError* settings = m_failingDomains.empty() ? nullptr : &m_failingDomains.begin()->second;
    const WriteError* queue = m_queueError ? &*m_queueError : nullptr;
    QString problem;
    // Example: settings and queue both failing for the same reason give one combined sentence
    // naming it once; different reasons name both.
    if (settings && queue && settings->reason() == queue->reason()) {
        problem = QStringLiteral("Sayloft cannot save its settings, history and queue: %1.").arg(reasonText(*queue));
    } else if (settings && queue) {
        problem = QStringLiteral("Sayloft cannot save its settings and history (%1) or its queue (%2).")
                      .arg(reasonText(*settings), reasonText(*queue));
    } else if (settings) {
        problem = QStringLiteral("Sayloft cannot save its settings and history: %1.").arg(reasonText(*settings));
    } else if (queue) {
        problem = QStringLiteral("Sayloft cannot save its queue: %1.").arg(reasonText(*queue));
    }
    if (!problem.isEmpty()) {
        problem += QStringLiteral(" Changes are kept while Sayloft runs and saved as soon as it can.");
    }
    // Emitting only on a real change keeps repeated identical reports from signalling again.
    if (problem != m_problem) {
        m_problem = std::move(problem);
        emit problemChanged();
    }
}

} // namespace sayloft
