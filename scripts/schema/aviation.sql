-- Airports, runways and runway key points (Runwaydesk; read by the clearance
-- tools). The row key comes first and is assigned by the database; the
-- forms show the columns by position.
--
-- Table names are case-sensitive on Linux: statements name these tables in
-- lower case, as here. Column names match in any case.
CREATE TABLE IF NOT EXISTS airport_info (
  `ID` int NOT NULL AUTO_INCREMENT,
  `NAME` varchar(255) NOT NULL,
  `LEVEL` varchar(32) NULL,
  `TYPE` varchar(64) NULL,
  `COMPANY` varchar(255) NULL,
  `ADMINISTRATIVE_AREA` varchar(255) NULL,
  `ACTIVITYSTATUS` int NOT NULL DEFAULT 0,
  PRIMARY KEY (`ID`),
  UNIQUE KEY `airport_name` (`NAME`),
  KEY `airport_company` (`COMPANY`)
) DEFAULT CHARSET=utf8mb4;

-- End points in degrees (geographic) or metres (projected), by COORSYSTEM.
CREATE TABLE IF NOT EXISTS airstrip_info (
  `ID` int NOT NULL AUTO_INCREMENT,
  `NUMBER` varchar(64) NOT NULL,
  `LENGTH` double NULL,
  `WIDTH` double NULL,
  `AIRPORTNAME` varchar(255) NOT NULL,
  `COORSYSTEM` varchar(32) NULL,
  `TUOQIU` varchar(32) NULL,
  `PROJNAME` varchar(255) NULL,
  `PROJPATH` varchar(1024) NULL,
  `CENTER_LONGTITUDE1` double NULL,
  `CENTER_LATITUDE1` double NULL,
  `CENTER_HEIGHT1` double NULL,
  `CENTER_LONGTITUDE2` double NULL,
  `CENTER_LATITUDE2` double NULL,
  `CENTER_HEIGHT2` double NULL,
  `TRUE_NORTH` varchar(64) NULL,
  PRIMARY KEY (`ID`),
  UNIQUE KEY `airstrip_of_airport` (`AIRPORTNAME`, `NUMBER`)
) DEFAULT CHARSET=utf8mb4;

-- Key points of a runway's centre line, found by (AIRPORT_NAME,
-- AIRSTRIP_NUMBER); in the coordinate system of their runway.
CREATE TABLE IF NOT EXISTS airstrip_keypoints (
  `ID` int NOT NULL AUTO_INCREMENT,
  `NAME` varchar(255) NULL,
  `AIRPORT_NAME` varchar(255) NULL,
  `AIRSTRIP_NUMBER` varchar(64) NULL,
  `X` double NULL,
  `Y` double NULL,
  `Z` double NULL,
  PRIMARY KEY (`ID`),
  KEY `keypoints_of_airstrip` (`AIRPORT_NAME`, `AIRSTRIP_NUMBER`)
) DEFAULT CHARSET=utf8mb4;
