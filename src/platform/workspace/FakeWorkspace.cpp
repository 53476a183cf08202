#include "workspace/FakeWorkspace.h"

namespace sayloft {

bool FakeWorkspace::openUrl(const QUrl& url)
{
    m_openedUrls.append(url);
    return m_openResult;
}

} // namespace sayloft
