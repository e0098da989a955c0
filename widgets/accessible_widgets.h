#pragma once

// Makes the window's own widgets readable by screen readers and automation: the spin edit as a
// spin box with a settable value, the busy indicator as a progress bar, the splitter as a
// splitter whose value is the width it controls, a panel as a group (or, with no children, as
// the button its click makes it), and
// a drop-down list as one named by what it chooses, whose choices can be pressed. Installs the factory once; later calls do nothing.
void installAccessibleWidgets();
