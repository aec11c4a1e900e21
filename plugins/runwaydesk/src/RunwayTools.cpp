/*
 * Sets up form tools that differ in the key, captions, icon and form factory they hand to
 * FormTool; a form is built when its tool is activated, not here.
 */
#include "RunwayTools.h"

#include "jichangFrm.h"
#include "paodaoFrm.h"
#include "searchInfoFrm.h"

CJichangInformation::CJichangInformation()
    : FormTool("363 p_AirportInformation", "机场信息录入", "机场信息录入", "airport.png", "机场信息录入",
               QStringLiteral("录入机场信息"), [] { return new jichangFrm(nullptr); })
{
}

CPaodaoInformation::CPaodaoInformation()
    : FormTool("364 p_AirstripInformation", "跑道信息录入", "跑道信息录入", "airstrip.png", "跑道信息录入",
               QStringLiteral("录入跑道信息"), [] { return new paodaoFrm(nullptr); })
{
}

CSearchInformation::CSearchInformation()
    : FormTool("365 p_SearchInformation", "信息检索", "机场及跑道信息检索", "search.png", "信息检索",
               QStringLiteral("检索机场及跑道信息"), [] { return new searchInfoFrm(nullptr); })
{
}

CSearchInformation::~CSearchInformation()
{
    // Runs before the base destructor deletes this tool's own form.
    searchInfoFrm::closeRunwayForm();
}
