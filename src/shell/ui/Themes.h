#pragma once

#include <QString>

/**
 * @short The five looks of the program, by theme number.
 *
 * 0 the desktop's own look, 1 light, 2 dark, 3 a cool light variant,
 * 4 a classic look. A number outside 0..4 changes nothing.
 */
namespace Themes {

constexpr int Count = 5;

/** Applies the look of theme @p number to the whole application. */
bool apply(int number);

/** True while the desktop's own look is active. */
bool desktopLookActive();

} // namespace Themes
