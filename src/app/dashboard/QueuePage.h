#pragma once

#include <QWidget>

#include <cstddef>
#include <map>
#include <string>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace sayloft {

struct DashboardContext;
class Keycap;
class QueueRow;

// The dashboard's page of saved highlights: the header, the Play all / Stop / Clear listened row,
// the coordinator's notice about saving, and the items oldest first, read back like a playlist (or
// the empty view). The page stores nothing: the items are the queue store's and the playback is the
// coordinator's; it follows both (and the save shortcut) through their change signals. Main thread;
// built by the dashboard each time the page is shown and deleted when another page is.
class QueuePage final : public QWidget
{
    Q_OBJECT

public:
    // Rows are made as the list scrolls to them, this many at a time.
    static constexpr std::size_t kRowBatch = 16;

    explicit QueuePage(const DashboardContext& context, QWidget* parent = nullptr);
    ~QueuePage() override;

private:
    QWidget* makeEmptyView();
    QScrollArea* makeList();
    // Shows the queue's items: rows of unchanged items are kept, the others made anew; only the
    // first m_shown items have rows.
    void updateItems();
    // Makes the next batch of rows once the list is scrolled near its end (or does not fill its view).
    void showMoreIfNearEnd();
    void updateActions();
    void updateNotice();
    void updatePlaying();
    // How to save a highlight here: the save key, or where no key saves, a line that says so.
    void updateKeycap();

    const DashboardContext& m_context;
    QPushButton* m_playAll = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_clearListened = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    Keycap* m_keycap = nullptr;
    QWidget* m_howTo = nullptr; // the line around the keycap
    QLabel* m_saveHint = nullptr; // in its place where no key saves
    QLabel* m_afterSave = nullptr;
    std::map<std::string, QueueRow*> m_rowsByID;
    std::size_t m_shown = kRowBatch;
};

} // namespace sayloft
