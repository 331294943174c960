#pragma once
// Finds interface objects that a scene did not assign to a component's field:
// first by an exact name from a list, then by keywords in the lower-cased name.
// One set of rules for the repair's panels and the garage's rollover panel, so
// one interface layout names its objects the same way for both.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace uilookup {

// The lower-cased name (invariant culture: ASCII letters; scripts without case,
// such as Persian, are left as they are).
std::string Lower(const std::string& s);
// Ordinal equality ignoring case.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
// Whether `lowerName` holds one of `words` (each a lower-case substring).
bool HasAny(const std::string& lowerName, const std::vector<std::string>& words);
// Whether the object is an interface object (has a rectangle transform).
bool IsInterface(const engine::GameObject* go);

// Every object of the loaded scenes, inactive ones included, in the engine's
// listing order; templates outside every scene do not count.
std::vector<engine::GameObject*> SceneObjects();

// The first object for the earliest name of `names` (blank entries skipped):
// for each name in order, the first object in `objects` that passes `accept`
// and whose name equals it ignoring case (exactly, with `exactCase`).
engine::GameObject* FindByNames(const std::vector<engine::GameObject*>& objects, const std::vector<std::string>& names,
                                const std::function<bool(const engine::GameObject*)>& accept = {},
                                bool exactCase = false);

// The first interface object in `objects` whose lower-cased name passes `rule`.
engine::GameObject* FindInterfaceByKeywords(const std::vector<engine::GameObject*>& objects,
                                            const std::function<bool(const std::string& lowerName)>& rule);

}  // namespace uilookup
