#pragma once

#include "ui/AppIconCache.h"

#include <QIcon>
#include <QWidget>

namespace sayloft {

// An application's icon at `size` × `size` pixels, found through the process's icon cache by
// desktop-file id or else by name; the "app.dashed" placeholder in textSecondary (resolved at
// paint time) when neither finds one. Decorative: it carries no accessible name. Main thread.
class AppIcon : public QWidget
{
    Q_OBJECT

public:
    AppIcon(AppIconCache& cache, const QString& desktopId, const QString& name, int size, QWidget* parent = nullptr);

    // Whether the application's own icon was found (else the placeholder shows).
    bool isFound() const { return !m_icon.isNull(); }

    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    int m_size;
};

} // namespace sayloft
