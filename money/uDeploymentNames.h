// The names a configuration deployment may carry that a till takes: its sections, its
// preferences (inside "preferences", or on the deployment itself when that is absent) and the
// few it reads or ignores. One list for the till, which applies a deployment and says what it
// did not take, and for our service, which queues none that names what a till does not take.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// A section of rows: "users", "products", "restaurant_tables", ...
bool IsDeploymentSection(const std::string &AName);
// A preference that a deployment sets: "till_name", "vat_rate", ...
bool IsDeploymentPreference(const std::string &AName);
// A name read with the others or ignored, that deploys nothing by itself: "schema_version",
// "menu_layout_format", "modifier_display_mode".
bool IsDeploymentQualifier(const std::string &AName);

// "a, b, c", and past ten names "and N more", for a message of one line.
std::string DeploymentNamesText(const std::vector<std::string> &ANames);

// The names of AValues (a JSON object) that no till takes, in its order: a key as itself, a
// preference inside "preferences" as "preferences.<key>". A preference on the deployment
// itself beside "preferences" is taken only when "preferences" holds it too (as a snapshot has
// it), since the till then reads that one.
template <typename TJson> std::vector<std::string> DeploymentNamesNotTaken(const TJson &AValues)
{
    std::vector<std::string> Names;
    if (!AValues.is_object())
        return Names;
    const auto Preferences = AValues.find("preferences");
    const bool Nested = Preferences != AValues.end();
    for (auto Item = AValues.begin(); Item != AValues.end(); ++Item) {
        const std::string &Name = Item.key();
        if (Name == "preferences" || IsDeploymentSection(Name) || IsDeploymentQualifier(Name))
            continue;
        if (IsDeploymentPreference(Name) &&
            (!Nested || (Preferences->is_object() && Preferences->contains(Name))))
            continue;
        Names.push_back(Name);
    }
    if (Nested && Preferences->is_object())
        for (auto Item = Preferences->begin(); Item != Preferences->end(); ++Item)
            if (!IsDeploymentPreference(Item.key()) && Item.key() != "modifier_display_mode")
                Names.push_back("preferences." + Item.key());
    return Names;
}

// Whether AValues names a section or a preference to deploy, not only what deploys nothing.
template <typename TJson> bool DeploymentNamesSomething(const TJson &AValues)
{
    if (!AValues.is_object())
        return false;
    const auto Preferences = AValues.find("preferences");
    const TJson &Source = Preferences == AValues.end() ? AValues : *Preferences;
    for (auto Item = AValues.begin(); Item != AValues.end(); ++Item)
        if (IsDeploymentSection(Item.key()))
            return true;
    if (Source.is_object())
        for (auto Item = Source.begin(); Item != Source.end(); ++Item)
            if (IsDeploymentPreference(Item.key()))
                return true;
    return false;
}
