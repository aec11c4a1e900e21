/*
 * Exports marked names while the library is built; elsewhere the mark is empty.
 */
#pragma once

#if defined(STREAMCLIENT_BUILD)
#define STREAMCLIENT_API __attribute__((visibility("default")))
#else
#define STREAMCLIENT_API
#endif
