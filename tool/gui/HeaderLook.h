// Column headers of the toolkit's data views in the text colour: the usual theme dims the
// labels of headers that cannot be clicked to sort, so that they read as disabled. One style
// rule for the whole program, given through the toolkit's own widget library, which the
// process has loaded already; where that is not there nothing changes.
#pragma once

namespace HeaderLook {

// Applies the rule once; later calls do nothing.
void ReadableHeaders();

} // namespace HeaderLook
