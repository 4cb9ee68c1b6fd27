// The pickers the PLU and option menu editors open from their cells: product group, sales
// department, add-ons, option menus and option items. Each reads the catalogue, changes
// nothing, shows its window modally and frees it; true only when the clerk confirms.
#pragma once

#include <cstdint>
#include <string>

class TStore;

bool SelectProductGroup(TStore &AStore, int32_t ACurrentId, int32_t &AGroupId,
                        std::string &AGroupName);
bool SelectSalesDepartment(TStore &AStore, int32_t ACurrentId, const std::string &ACurrentCode,
                           int32_t &ADepartmentId, std::string &ADepartmentCode,
                           std::string &ADepartmentName);
// The ticked ids in list order, joined by ","; ids that are not listed are dropped.
bool SelectModifierIdList(TStore &AStore, const std::string &CurrentIds, std::string &SelectedIds);
bool SelectOptionMenuIdList(TStore &AStore, const std::string &CurrentIds,
                            std::string &SelectedIds);
bool SelectOptionItemIdList(TStore &AStore, const std::string &CurrentIds,
                            std::string &SelectedIds);
