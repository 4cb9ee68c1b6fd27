// The list and catalogue editors, each the grid editor window over its model.
#pragma once

#include "uCatalogEditorModels.h"
#include "uGridEditor.h"

// Each window here only pairs TfrmGridEditor with a newly made model; the std::unique_ptr passes
// the model to the base, so the caller never owns or frees it.
class TfrmRefundReasonEditor : public TfrmGridEditor {
public:
    explicit TfrmRefundReasonEditor(TStore &AStore, QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TRefundReasonGridModel>(AStore))
    {
        // The Qt object name lets the window be found with findChild and matched by style sheets.
        setObjectName("frmRefundReasonEditor");
    }
};

class TfrmOrderLocationEditor : public TfrmGridEditor {
public:
    explicit TfrmOrderLocationEditor(TStore &AStore, QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TOrderLocationGridModel>(AStore))
    {
        setObjectName("frmOrderLocationEditor");
    }
};

class TfrmTransferLocationEditor : public TfrmGridEditor {
public:
    explicit TfrmTransferLocationEditor(TStore &AStore, QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TTransferLocationGridModel>(AStore))
    {
        setObjectName("frmTransferLocationEditor");
    }
};

// Menu levels use the string-keyed model, but the window is built the same way as the others.
class TfrmMenuLevelEditor : public TfrmGridEditor {
public:
    explicit TfrmMenuLevelEditor(TStore &AStore, QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TMenuLevelGridModel>(AStore))
    {
        setObjectName("frmMenuLevelEditor");
    }
};

class TfrmPluEditor : public TfrmGridEditor {
public:
    explicit TfrmPluEditor(TStore &AStore, QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TPluGridModel>(AStore))
    {
        setObjectName("frmPluEditor");
    }
};

// Add-ons or option items: the kind, the caption word of every text and the code prefix.
class TfrmModifierEditor : public TfrmGridEditor {
public:
    // Unlike the other editors, the owner has no default and must be given, because the three
    // modifier strings come after it.
    TfrmModifierEditor(TStore &AStore, QWidget *TheOwner, const std::string &AModifierType,
                       const std::string &AItemCaption, const std::string &ACodePrefix)
        : TfrmGridEditor(TheOwner, std::make_unique<TModifierGridModel>(AStore, AModifierType,
                                                                        AItemCaption, ACodePrefix))
    {
        // Add-on and option-item editors share this one object name.
        setObjectName("frmModifierEditor");
    }
    // Returns the object made with new, so the caller takes charge of freeing it.
    static TfrmModifierEditor *CreateEditor(TStore &AStore, QWidget *TheOwner,
                                            const std::string &AModifierType,
                                            const std::string &AItemCaption,
                                            const std::string &ACodePrefix)
    {
        // The arguments are passed on in the constructor's order, owner second.
        return new TfrmModifierEditor(AStore, TheOwner, AModifierType, AItemCaption, ACodePrefix);
    }
};

class TfrmOptionMenuEditor : public TfrmGridEditor {
public:
    explicit TfrmOptionMenuEditor(TStore &AStore, QWidget *TheOwner = nullptr)
        : TfrmGridEditor(TheOwner, std::make_unique<TOptionMenuGridModel>(AStore))
    {
        setObjectName("frmOptionMenuEditor");
    }
};
