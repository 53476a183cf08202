#pragma once

#include "defaults/WriteError.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace sayloft {

class Defaults;
class Logger;
class QueueStore;

// Whether what the user changes reaches the disk: it listens to the defaults' write reports (the
// settings and the listening history) and to the queue's saves, and publishes one line for the user
// while any of them cannot be saved, naming what and why; empty once every write succeeds again.
// The log gets the file and the system's error when a failure starts or its reason changes, and a
// line when saving works again. Main thread; the coordinator owns it beside the stores it watches.
class StorageStatus final : public QObject
{
    Q_OBJECT

public:
    StorageStatus(Defaults& defaults, QueueStore& queue, Logger& logger, QObject* parent = nullptr);
    // Stops the defaults' reports before this object goes.
    ~StorageStatus() override;

    // E.g. "Sayloft cannot save its settings and history: the disk is full. Changes are kept while
    // Sayloft runs and saved as soon as it can."; empty while everything is saved.
    const QString& problem() const { return m_problem; }

signals:
    void problemChanged();

private:
    void settingsWritten(const std::string& domain, const std::optional<WriteError>& error);
    void queueSaved();
    void update();

    Defaults& m_defaults;
    QueueStore& m_queue;
    Logger& m_logger;
    std::map<std::string, WriteError> m_failingDomains;
    std::optional<WriteError> m_queueError;
    QString m_problem;
};

} // namespace sayloft
