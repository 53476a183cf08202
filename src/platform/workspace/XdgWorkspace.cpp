#include "workspace/XdgWorkspace.h"

#include <QDesktopServices>

namespace sayloft {

bool XdgWorkspace::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace sayloft
