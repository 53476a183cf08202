#pragma once

#include "workspace/Workspace.h"

#include <QList>

namespace sayloft {

// Test double: records the URLs it is asked to open and the programs it is asked to start, and
// answers as scripted (true by default).
class FakeWorkspace final : public Workspace
{
public:
    struct ProgramStart
    {
        QString program;
        QStringList arguments;
        bool operator==(const ProgramStart&) const = default;
    };

    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;

    void setOpenResult(bool opened) { m_openResult = opened; }
    // Whether programs "are installed": false makes every start fail.
    void setStartResult(bool started) { m_startResult = started; }
    const QList<QUrl>& openedUrls() const { return m_openedUrls; }
    const QList<ProgramStart>& programStarts() const { return m_programStarts; }

private:
    QList<QUrl> m_openedUrls;
    QList<ProgramStart> m_programStarts;
    bool m_openResult = true;
    bool m_startResult = true;
};

} // namespace sayloft
