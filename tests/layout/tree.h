#pragma once
// Walking a Dash component tree in page order, and a compact text form of its shape that the
// tests compare with the card descriptions.

#include <functional>
#include <string>
#include <vector>

#include "web/dash/components.h"

namespace kalvora::layout::testing {

using web::Json;

// Calls `visit` on every component of the tree, parents before children, in page order.
void for_each_component(const Json& tree, const std::function<void(const Json&)>& visit);

// The ids of the tree's components in page order.
std::vector<std::string> ids_of(const Json& tree);

// The component with this id; throws when it is absent.
const Json& component_by_id(const Json& tree, const std::string& id);

// The component's type and properties other than children, id and figure.
Json other_props(const Json& component);

// One line per tree: Type[class]#id"text"(children...). A Div without id whose only other
// property is the figure-frame border reads "Frame"; any other property of an id-less
// component is shown as {name}.
std::string shape(const Json& tree);

}  // namespace kalvora::layout::testing
