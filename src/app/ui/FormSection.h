#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace sayloft {

// One section of a grouped form: a header, a rounded surface card holding the rows one under the
// other with a hairline between neighbours, and an optional footer note under the card. Hidden
// rows take no room and get no hairline. Header and footer are plain text (they may show names
// from outside). Colours are resolved at paint time. Main thread.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    explicit FormSection(const QString& header, QWidget* parent = nullptr);

    // Appends `row` to the card; the section becomes its parent.
    void addRow(QWidget* row);
    // The note under the card; an empty text hides it.
    void setFooter(const QString& footer);

    QLabel* headerLabel() const { return m_header; }
    QLabel* footerLabel() const { return m_footer; }

private:
    class Card;

    QLabel* m_header = nullptr;
    Card* m_card = nullptr;
    QLabel* m_footer = nullptr;
};

} // namespace sayloft
