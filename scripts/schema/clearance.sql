-- Airport clearance and obstacles (Gizmo, Chartroom's legend).
--
-- Gizmo names its result tables "jcjk_database.<analysis>_table" when it
-- creates them, so the host's database is the one named jcjk_database.
-- Each analysis gets a table made LIKE jk_result; every column but id and
-- class_id holds text, because the clustering and the spreadsheet import
-- write numbers as text and empty cells as empty text.

-- The template of every analysis result table, in the order the result form,
-- the spreadsheet exchange and the hand drawing address by position.
CREATE TABLE IF NOT EXISTS jk_result (
  `id` int NOT NULL,
  `unit_name` varchar(255) NULL,
  `airport_name` varchar(255) NULL,
  `airport_level` varchar(64) NULL,
  `airport_class` varchar(64) NULL,
  `cluster_class` varchar(255) NULL,
  `cluster_name` varchar(255) NULL,
  `building_unit` varchar(255) NULL,
  `building_history` varchar(255) NULL,
  `building_high` varchar(32) NULL,
  `Ultrahigh` varchar(32) NULL,
  `Ultrahigh_attribute` varchar(255) NULL,
  `jkPosition` varchar(255) NULL,
  `jk_plain` varchar(255) NULL,
  `distance` varchar(64) NULL,
  `centerPt_x` varchar(32) NULL,
  `centerPt_y` varchar(32) NULL,
  `centerPt_z` varchar(32) NULL,
  `Area` varchar(32) NULL,
  `class_id` int NULL,
  PRIMARY KEY (`id`)
) DEFAULT CHARSET=utf8mb4;

-- Obstacle categories: the name first, the code second (the category window
-- captions them by position).
CREATE TABLE IF NOT EXISTS class_define (
  `class_name` varchar(255) NOT NULL,
  `class_code` int NOT NULL
) DEFAULT CHARSET=utf8mb4;

-- The result table of the analysis named "test", which the thematic map's
-- legend reads its category codes from.
CREATE TABLE IF NOT EXISTS test_table LIKE jk_result;
