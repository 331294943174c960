/*
 * Polls one stored flag and mirrors it onto a panel and a list of buttons. Awake records the
 * buttons' states before the first refresh, because that refresh may overwrite them; each Update
 * then looks for the panel if it is gone and refreshes again. Every refresh compares the panel
 * with the flag, but the buttons are written only when the refresh is forced or the flag has
 * changed.
 */
#include "game/garage/GarageRolloverPanelPersistence.h"

#include "engine/prefs/PlayerPrefs.h"
#include "game/cargo/InterfaceLookup.h"
#include "game/garage/PrefKeys.h"

using namespace engine;

void GarageRolloverPanelPersistence::Awake() {
    CacheOriginalButtonStates();
    FindPanel();
    // Forced because lastLockedState starts out false: an unlocked start would otherwise count as
    // no change.
    RefreshState(true);
}

void GarageRolloverPanelPersistence::Update() {
    if (!rolloverPanel || !BelongsToLoadedScene(rolloverPanel.get())) FindPanel();
    RefreshState(false);
}

bool GarageRolloverPanelPersistence::Locked() { return PlayerPrefs::GetInt(prefkeys::kTruckNeedsUpright, 0) == 1; }

bool GarageRolloverPanelPersistence::AllowsInteractable(std::size_t i) const {
    // Answers from the last refresh, not from the stored flag; an index past the cached list gives
    // false.
    return !lastLockedState && i < originalInteractable.size() && originalInteractable[i];
}

void GarageRolloverPanelPersistence::CacheOriginalButtonStates() {
    originalInteractable.assign(buttonsToDisable.size(), false);
    // An empty entry keeps its false, so indexes stay in step with buttonsToDisable.
    for (std::size_t i = 0; i < buttonsToDisable.size(); ++i)
        if (Button* b = buttonsToDisable[i].get()) originalInteractable[i] = b->interactable;
    hasCachedButtons = true;
}

void GarageRolloverPanelPersistence::FindPanel() {
    if (rolloverPanel && BelongsToLoadedScene(rolloverPanel.get())) return;
    std::vector<GameObject*> objects;
    for (GameObject* go : uilookup::SceneObjects())
        if (go != gameObject()) objects.push_back(go);
    if (GameObject* found = uilookup::FindByNames(objects, panelNames)) {
        rolloverPanel = found;
        loggedPanelMissing = false;
        Debug::Log("[GarageRollover] پنل واژگونی پیدا شد: " + found->name());
        return;
    }
    static const std::vector<std::string> topic = {"rollover", "overturn", "varonegi", "varun"};
    static const std::vector<std::string> cue = {"panel", "warning", "warn"};
    // The fallback needs a word from both lists; a topic word alone does not make a match.
    if (GameObject* found = uilookup::FindInterfaceByKeywords(objects, [](const std::string& n) {
            return uilookup::HasAny(n, topic) && uilookup::HasAny(n, cue);
        })) {
        rolloverPanel = found;
        loggedPanelMissing = false;
        Debug::Log("[GarageRollover] پنل واژگونی با جستوجوی نام پیدا شد: " + found->name());
        return;
    }
    // Update repeats the search while the panel is missing, so this flag limits the warning to one
    // until a panel is found.
    if (!loggedPanelMissing) {
        Debug::LogWarning(
            "[GarageRollover] پنل گاراژ پیدا نشد. نام پنل را یکی از اینها بگذار: RolloverWarningPanel / RolloverPanel / "
            "Panel_Varonegi؛ یا فیلد Rollover Panel را در Inspector وصل کن.");
        loggedPanelMissing = true;
    }
}

void GarageRolloverPanelPersistence::RefreshState(bool force) {
    const bool locked = Locked();
    // The component's own object is skipped, so that hiding the panel cannot switch off the object
    // this runs on.
    if (GameObject* p = rolloverPanel.get(); p && p != gameObject() && p->activeSelf() != locked) p->SetActive(locked);
    if (!hasCachedButtons || originalInteractable.size() != buttonsToDisable.size()) CacheOriginalButtonStates();
    if (!force && locked == lastLockedState) return;
    for (std::size_t i = 0; i < buttonsToDisable.size(); ++i)
        if (Button* b = buttonsToDisable[i].get()) b->interactable = !locked && originalInteractable[i];
    lastLockedState = locked;
    Debug::Log(std::string("[GarageRollover] وضعیت قفل گاراژ: ") +
               (locked ? "واژگون؛ پنل باید نمایش داده شود" : "عادی؛ پنل مخفی باشد"));
}
