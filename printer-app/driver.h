#pragma once
// The ZYL-R7310 driver: capabilities (from the printer's paper entries and
// loaded media), the status callback, and the raster path (PWG and Apple
// raster pages are collected, fitted to the paper and printed like photos).

#include <pappl/pappl.h>

namespace zylapp {

constexpr const char *kDriverName = "zyl_r7310";

bool driverCallback(pappl_system_t *system, const char *driverName, const char *deviceUri, const char *deviceId,
                    pappl_pr_driver_data_t *data, ipp_t **attrs, void *cbdata);
const char *autoAddCallback(const char *deviceInfo, const char *deviceUri, const char *deviceId, void *data);

}  // namespace zylapp
