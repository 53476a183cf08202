#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace sayloft {

// Which page the dashboard shows. One instance lives from start-up to quit and is shared by the
// window opener, the window shortcuts, the tray menu and the dashboard's own navigation, so a page
// chosen while the window is closed is the page it opens on. Not stored across runs. Main thread.
class DashboardNav : public QObject
{
    Q_OBJECT

public:
    enum class Page { Home, Queue, Voices, Pronunciation, Settings };
    static constexpr std::array<Page, 5> kAllPages { Page::Home, Page::Queue, Page::Voices, Page::Pronunciation,
        Page::Settings };

    // "Home", "Queue", "Voices", "Pronunciation", "Settings".
    static QString name(Page page);
    // Exact, case-sensitive match of a page's name; nothing for any other text.
    static std::optional<Page> pageFromName(const QString& name);

    explicit DashboardNav(QObject* parent = nullptr);

    Page page() const { return m_page; }
    // Announced only when the page changes.
    void setPage(Page page);

signals:
    void pageChanged();

private:
    Page m_page = Page::Home;
};

} // namespace sayloft
