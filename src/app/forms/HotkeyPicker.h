#pragma once

#include "HotkeyCombo.h"
#include "ui/KeyText.h"

#include <QComboBox>
#include <QString>

#include <optional>
#include <vector>

namespace sayloft {

class KeyNames;

// One pop-up of the settings form's shortcuts: its rows are a fixed preset list, each labelled with
// the combination as the keyboard names it (relabelled when the layout changes), after a "None" row
// when the shortcut may be off. It shows the stored combination as selected only when a row equals
// it in key code, modifiers and display; otherwise no row (index −1). Main thread; owned by the
// form's shortcuts section.
class HotkeyPicker final : public QComboBox
{
    Q_OBJECT

public:
    enum class NoneRow { Offered, Absent };
    struct Row
    {
        QString label;
        std::optional<HotkeyCombo> combo; // none: the "None" row
        bool operator==(const Row&) const = default;
    };

    // The rows in order: "None" first when offered, then one per preset, named with `labels`.
    static std::vector<Row> rows(const std::vector<HotkeyCombo>& presets, NoneRow none, const KeyLabels& labels);
    // The row that shows `stored`: the "None" row for no combination, else the row equal to it in
    // all three fields; −1 when there is none.
    static int indexOf(const std::vector<Row>& rows, const std::optional<HotkeyCombo>& stored);

    // `names` must outlive the picker.
    HotkeyPicker(
        const std::vector<HotkeyCombo>& presets, NoneRow none, const KeyNames& names, QWidget* parent = nullptr);

    // Shows `stored` without sending anything: a value that equals no row leaves the picker empty.
    void setCombo(const std::optional<HotkeyCombo>& stored);
    // Where nothing in this session takes the picked shortcut: `note` in place of any row, and no
    // choice; an empty note shows the stored one again.
    void setUnused(const QString& note);

signals:
    // The user chose a row (also the one already shown); none for "None".
    void picked(std::optional<sayloft::HotkeyCombo> combo);

private:
    void relabel(const KeyLabels& labels);

    std::vector<HotkeyCombo> m_presets;
    NoneRow m_none;
    std::vector<Row> m_rows;
    std::optional<HotkeyCombo> m_stored;
    bool m_unused = false;
};

} // namespace sayloft
