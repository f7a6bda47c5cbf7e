/*
 * Turns a table of control descriptions into the child widgets of a dialog. For each entry
 * BuildFromTemplate has makeControl create the widget, works out how far it may grow to the right
 * and passes both to PlaceControl. The dialog's font and width must be set beforehand, because the
 * units and the right margin are taken from them once at the start. The dialog owns the widgets;
 * the returned hash only points to them.
 */
#include "dialogs/dialogtemplate.h"
#include "language/uitext.h"

#include "dialogs/dialogunits.h"
#include "controls/flatcombobox.h"
#include "controls/xpgroupbox.h"
#include "controls/xpstylebutton.h"
#include "artwork/artwork.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>

namespace {

QLabel *alignedLabel(const QString &text, Qt::Alignment alignment, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(alignment);
    return label;
}

QWidget *makeControl(ControlKind kind, const QString &text, QWidget *parent)
{
    // List, progress, combo and edit kinds take no text, so a template's text for them is ignored.
    switch (kind) {
    case ControlKind::Group: return new CXPGroupBox(text, parent);
    case ControlKind::Button: return new CXPStyleButton(text, parent);
    case ControlKind::Label: return new QLabel(text, parent);
    case ControlKind::WrappedLabel: {
        auto *label = new QLabel(text, parent);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::RightLabel: return alignedLabel(text, Qt::AlignRight | Qt::AlignVCenter, parent);
    case ControlKind::CentredLabel: return alignedLabel(text, Qt::AlignCenter, parent);
    case ControlKind::Status: {
        QLabel *label = alignedLabel(text, Qt::AlignLeft | Qt::AlignTop, parent);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::List: return new QTableView(parent);
    case ControlKind::Progress: return new QProgressBar(parent);
    case ControlKind::Combo: return new CCJFlatComboBox(parent);
    case ControlKind::EditCombo: {
        auto *box = new CCJFlatComboBox(parent);
        box->setEditable(true);
        // Pressing Enter on a typed value does not add it to the list.
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    }
    case ControlKind::Edit: return new QLineEdit(parent);
    case ControlKind::Radio: return new QRadioButton(text, parent);
    case ControlKind::DisabledRadio: {
        auto *radio = new QRadioButton(text, parent);
        radio->setEnabled(false);
        return radio;
    }
    case ControlKind::Check: return new QCheckBox(text, parent);
    }
    return nullptr;
}

} // namespace

QHash<int, QWidget *> BuildFromTemplate(QDialog &dialog, std::span<const TemplateControl> controls)
{
    const DialogUnits units(dialog.font());
    const int dialogLimit = dialog.width() - units.x(4);
    // A caption or a button may grow up to the control that follows it on its line, never into it.
    const auto rightLimitOf = [&](const TemplateControl &caption) {
        int limit = dialogLimit;
        for (const TemplateControl &other : controls) {
            // Two controls share a line when their rows overlap at all: a caption at y 10 with
            // height 8 shares one with a control at y 17, but not with one at y 18.
            const bool sameLine =
                other.y < caption.y + caption.height && caption.y < other.y + other.height;
            // Controls that start left of the caption's right edge set no limit, and neither do
            // groups, which may surround other controls. The nearest of the rest wins, less a gap
            // of two units: one at x 100 gives a limit of 98 units.
            if (&other != &caption && sameLine && other.x >= caption.x + caption.width &&
                other.kind != ControlKind::Group)
                limit = std::min(limit, units.x(other.x - 2));
        }
        return limit;
    };
    QHash<int, QWidget *> byId;
    for (const TemplateControl &item : controls) {
        // All controls are siblings under the dialog, and Qt stacks later ones above earlier ones,
        // so the template's order also decides what lies on top.
        QWidget *widget = makeControl(item.kind, UiText(item.text), &dialog);
        // An id of 0 marks the text as fixed, which lets PlaceControl move a label left when it
        // would not fit otherwise.
        PlaceControl(widget, units.rect(item.x, item.y, item.width, item.height), rightLimitOf(item),
                     item.id == 0);

        if (item.id) {
            widget->setObjectName(QString::number(item.id));
            // If an id occurs twice, the hash keeps the later widget, while the earlier one stays
            // in the dialog.
            byId.insert(item.id, widget);
        }
    }
    return byId;
}

void SetButtonIcon(QWidget *button, int icon)
{
    // The widget must be a CXPStyleButton, as the cast result is used directly; ids given to
    // WireButtons therefore need a Button entry in the template. The icon is laid out at SetIcon's
    // default size of 16 by 16.
    qobject_cast<CXPStyleButton *>(button)->SetIcon(ResourceIcon(icon));
}
