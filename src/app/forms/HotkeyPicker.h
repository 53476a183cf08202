#pragma once

#include "HotkeyCombo.h"

#include <QComboBox>
#include <QString>

#include <optional>
#include <vector>

namespace sayloft {

// One pop-up of the settings form's shortcuts: its rows are a fixed preset list, each labelled with
// the combination's display text, after a "None" row when the shortcut may be off. It shows the
// stored combination as selected only when a row equals it in key code, modifiers and display;
// otherwise no row (index −1). Main thread; owned by the form's shortcuts section.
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

    // The rows in order: "None" first when offered, then one per preset.
    static std::vector<Row> rows(const std::vector<HotkeyCombo>& presets, NoneRow none);
    // The row that shows `stored`: the "None" row for no combination, else the row equal to it in
    // all three fields; −1 when there is none.
    static int indexOf(const std::vector<Row>& rows, const std::optional<HotkeyCombo>& stored);

    HotkeyPicker(const std::vector<HotkeyCombo>& presets, NoneRow none, QWidget* parent = nullptr);

    // Shows `stored` without sending anything: a value that equals no row leaves the picker empty.
    void setCombo(const std::optional<HotkeyCombo>& stored);

signals:
    // The user chose a row (also the one already shown); none for "None".
    void picked(std::optional<sayloft::HotkeyCombo> combo);

private:
    std::vector<Row> m_rows;
};

} // namespace sayloft
