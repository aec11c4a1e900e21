// The building property tools' data without a scene: the storey record of a
// building and the storey under a height, the household texts, and the rows
// of the three property tables (building, floor, household).
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Pick state of the building property tools.
enum PickState { NoSelection = 0, BuildingSelected = 1, FloorPulledOut = 2, HouseholdSelected = 3 };

// One storey: model z of its top and bottom, zero-based floor index.
struct FloorRange
{
    double top = 0;
    double bottom = 0;
    int floorIndex = 0;
};

struct BuildingRecord
{
    double totalHeight = 0;
    double topAllowance = 0;
    double baseOffset = 0;
    double groundElevation = 0;
    long long buildingId = -1;
    std::vector<FloorRange> floors;
};

// Every building has the same five storeys of 2.86 (single precision)
// from 1208.92 + 1.2 up to 1224.42.
BuildingRecord makeBuildingRecord(long long id);

// The storey whose bottom < z < top (both strict); null on a boundary, on
// the base and on the top allowance.
const FloorRange* storeyAt(const BuildingRecord& record, double z);

// The storey with this 1-based floor number; null when there is none.
const FloorRange* storeyNumbered(const BuildingRecord& record, int floorNumber);

// The only building with household data.
constexpr long long kHouseholdBuildingId = 20;

// "已选中" + floor + "0" + household + "户" (household numbers from 1).
QString householdText(int floorNumber, int householdNumber);

// The household number of a household text of that floor; -1 when the text
// is not one (the floor is known, so floors 10, 20, ... are read right).
int householdNumber(const QString& text, const QString& floorText);

// One property table: row labels (the column header is "属性值") and values.
struct PropertyTable
{
    QStringList labels;
    QStringList values;
};

PropertyTable buildingTable(const QString& buildingName);
PropertyTable floorTable(const QString& buildingName, const QString& floorText);
// The head is entry <household number> of the nine sample heads; a number
// outside the list leaves the cell empty.
PropertyTable householdTable(const QString& text, const QString& floorText);

// The nine sample household heads (entries 6 and 8 equal).
const QStringList& householdHeads();
