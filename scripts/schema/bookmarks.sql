-- 3D view bookmarks (Sightline's bookmark tools; Lineworks reads them).
-- A new bookmark is listed in the bookmark dock: showstate defaults to 1.
CREATE TABLE IF NOT EXISTS bookmark (
  `name` varchar(255) NOT NULL,
  `path` varchar(1024) NULL,
  `x` double NULL,
  `y` double NULL,
  `z` double NULL,
  `scale` double NULL,
  `rotation` double NULL,
  `angle` double NULL,
  `showstate` int NOT NULL DEFAULT 1,
  KEY `bookmark_name` (`name`)
) DEFAULT CHARSET=utf8mb4;
