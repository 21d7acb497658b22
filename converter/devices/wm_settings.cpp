/*
 * Builds the shared switches on first use; every caller gets the same object.
 */
#include "wm_settings.h"

wm_settings& settings() {
    static wm_settings s;
    return s;
}
