// Drop-down lists of the editors with rows a finger can hit.
#pragma once

#include <QComboBox>
#include <QListView>
#include <QStyledItemDelegate>

#include <algorithm>

class TTouchComboRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Rows keep their natural height but are never shorter than 44, so even a short row gives a
    // finger a large target.
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize Size = QStyledItemDelegate::sizeHint(AOption, AIndex);
        Size.setHeight(std::max(Size.height(), 44));
        return Size;
    }
};

// Replaces the combo's view and its delegate; both new objects are parented to the combo.
inline void UseTouchComboRows(QComboBox *ACombo)
{
    ACombo->setView(new QListView(ACombo));
    ACombo->setItemDelegate(new TTouchComboRowDelegate(ACombo));
}
