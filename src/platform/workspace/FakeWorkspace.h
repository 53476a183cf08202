#pragma once

#include "workspace/Workspace.h"

#include <QList>

namespace sayloft {

// Test double: records the URLs it is asked to open and answers as scripted (true by default).
class FakeWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl& url) override;

    void setOpenResult(bool opened) { m_openResult = opened; }
    const QList<QUrl>& openedUrls() const { return m_openedUrls; }

private:
    QList<QUrl> m_openedUrls;
    bool m_openResult = true;
};

} // namespace sayloft
