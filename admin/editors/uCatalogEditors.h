// The list and catalogue editors, each the grid editor window over its model.
#pragma once

#include "uCatalogEditorModels.h"
#include "uGridEditor.h"

class TfrmRefundReasonEditor : public TfrmGridEditor {
public:
    explicit TfrmRefundReasonEditor(QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, CreateRefundReasonModel())
    {
        setObjectName("frmRefundReasonEditor");
    }
};

class TfrmOrderLocationEditor : public TfrmGridEditor {
public:
    explicit TfrmOrderLocationEditor(QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, CreateOrderLocationModel())
    {
        setObjectName("frmOrderLocationEditor");
    }
};

class TfrmTransferLocationEditor : public TfrmGridEditor {
public:
    explicit TfrmTransferLocationEditor(QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, CreateTransferLocationModel())
    {
        setObjectName("frmTransferLocationEditor");
    }
};

class TfrmMenuLevelEditor : public TfrmGridEditor {
public:
    explicit TfrmMenuLevelEditor(QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TMenuLevelGridModel>())
    {
        setObjectName("frmMenuLevelEditor");
    }
};

class TfrmPluEditor : public TfrmGridEditor {
public:
    explicit TfrmPluEditor(QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TPluGridModel>())
    {
        setObjectName("frmPluEditor");
    }
};

// Add-ons or option items: the kind, the caption word of every text and the code prefix.
class TfrmModifierEditor : public TfrmGridEditor {
public:
    TfrmModifierEditor(QWidget *TheOwner, const std::string &AModifierType,
                       const std::string &AItemCaption, const std::string &ACodePrefix)
        : TfrmGridEditor(TheOwner, std::make_unique<TModifierGridModel>(
                                       AModifierType, AItemCaption, ACodePrefix))
    {
        setObjectName("frmModifierEditor");
    }
    static TfrmModifierEditor *CreateEditor(QWidget *TheOwner, const std::string &AModifierType,
                                            const std::string &AItemCaption,
                                            const std::string &ACodePrefix)
    {
        return new TfrmModifierEditor(TheOwner, AModifierType, AItemCaption, ACodePrefix);
    }
};

class TfrmOptionMenuEditor : public TfrmGridEditor {
public:
    explicit TfrmOptionMenuEditor(QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TOptionMenuGridModel>())
    {
        setObjectName("frmOptionMenuEditor");
    }
};

// Creates the editor with no owner, shows it modally and frees it; returns Modified.
template <typename TForm, typename... TArgs>
bool ShowGridEditor(TArgs &&...AArgs)
{
    TForm Editor(nullptr, std::forward<TArgs>(AArgs)...);
    Editor.exec();
    return Editor.Modified();
}
