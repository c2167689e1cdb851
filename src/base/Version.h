#ifndef KORVAL_BASE_VERSION_H
#define KORVAL_BASE_VERSION_H

// The one place that names the program's version; every banner and fatal
// message takes it from here.
#define KORVAL_PRODUCT "KORVAL"
#define KORVAL_VERSION "0.1.0"
#define KORVAL_RELEASE_MONTH "December"
#define KORVAL_RELEASE_YEAR "2026"

#endif
