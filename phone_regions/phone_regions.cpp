/*
 * Hands a C caller each region the phone number library supports, with its country calling code,
 * one callback call per region, and returns how many were listed.
 */
#include "widgets/phone_regions.h"

#include <phonenumbers/phonenumberutil.h>

#include <set>
#include <string>

extern "C" __attribute__((visibility("default"))) int korvo_phone_regions(KorvoEachPhoneRegion each, void *context)
{
    // Nothing may leave through the C boundary: a failure is a count of -1.
    try {
        using i18n::phonenumbers::PhoneNumberUtil;
        const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
        if (!util)
            return -1;
        std::set<std::string> regions;
        util->GetSupportedRegions(&regions);
        int listed = 0;
        for (const std::string &region : regions) {
            // The region string lives only during this call, so `each` must copy it to keep it.
            each(context, region.c_str(), util->GetCountryCodeForRegion(region));
            ++listed;
        }
        return listed;
    } catch (...) {
        return -1;
    }
}
