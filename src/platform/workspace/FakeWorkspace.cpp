#include "workspace/FakeWorkspace.h"

namespace sayloft {

bool FakeWorkspace::openUrl(const QUrl& url)
{
    m_openedUrls.append(url);
    return m_openResult;
}

bool FakeWorkspace::startProgram(const QString& program, const QStringList& arguments)
{
    m_programStarts.append({ program, arguments });
    return m_startResult;
}

} // namespace sayloft
