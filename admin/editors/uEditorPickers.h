// The pickers the PLU and option menu editors open from their cells: product group, sales
// department, add-ons, option menus and option items. Each reads the catalogue, changes
// nothing, shows its window modally and frees it; true only when the clerk confirms.
#pragma once

#include <cstdint>
#include <string>

class TStore;

// The pickers over the store they are built with, which outlives them.
class TEditorPickers {
public:
    explicit TEditorPickers(TStore &AStore) : FStore(AStore) {}

    bool SelectProductGroup(int32_t ACurrentId, int32_t &AGroupId, std::string &AGroupName) const;
    bool SelectSalesDepartment(int32_t ACurrentId, const std::string &ACurrentCode,
                               int32_t &ADepartmentId, std::string &ADepartmentCode,
                               std::string &ADepartmentName) const;
    // The ticked ids in list order, joined by ","; ids that are not listed are dropped.
    bool SelectModifierIdList(const std::string &CurrentIds, std::string &SelectedIds) const;
    bool SelectOptionMenuIdList(const std::string &CurrentIds, std::string &SelectedIds) const;
    bool SelectOptionItemIdList(const std::string &CurrentIds, std::string &SelectedIds) const;

private:
    TStore &FStore;
};
