// The three tools of the airport records (command type "机场管理").
#pragma once

#include "FormTool.h"

class CJichangInformation : public FormTool
{
    Q_OBJECT
public:
    CJichangInformation();
};

class CPaodaoInformation : public FormTool
{
    Q_OBJECT
public:
    CPaodaoInformation();
};

class CSearchInformation : public FormTool
{
    Q_OBJECT
public:
    CSearchInformation();
    // Also closes the runway search window its form opened.
    ~CSearchInformation() override;
};
