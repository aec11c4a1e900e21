-- Labels on the globe (Sketchpad's label tools). color is "r,g,b,a",
-- pos "lon,lat,height"; an empty groupname means no group.
CREATE TABLE IF NOT EXISTS labelpoints (
  `name` varchar(255) NOT NULL,
  `size` float NULL,
  `color` varchar(64) NULL,
  `pos` varchar(128) NULL,
  `iconname` varchar(1024) NULL,
  `groupname` varchar(255) NULL DEFAULT '',
  KEY `labelpoints_name` (`name`)
) DEFAULT CHARSET=utf8mb4;
