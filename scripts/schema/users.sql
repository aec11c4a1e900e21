-- Users, the unit tree and their archives (Accountdesk; read by the aviation
-- and clearance tools). Units are linked by name only: a unit's parent is
-- its shangji, a user's unit its company. password holds a salted hash.
CREATE TABLE IF NOT EXISTS pc_users (
  `ID` int NOT NULL AUTO_INCREMENT,
  `name` varchar(255) NULL,
  `username` varchar(255) NOT NULL,
  `password` varchar(255) NULL,
  `company` varchar(255) NULL,
  `creator` varchar(255) NULL,
  `createTime` datetime NULL,
  PRIMARY KEY (`ID`),
  UNIQUE KEY `pc_users_username` (`username`),
  KEY `pc_users_company` (`company`)
) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS pc_users_del (
  `name` varchar(255) NULL,
  `username` varchar(255) NULL,
  `password` varchar(255) NULL,
  `company` varchar(255) NULL,
  `creator` varchar(255) NULL,
  `createTime` datetime NULL,
  `deltor` varchar(255) NULL,
  `delTime` datetime NULL
) DEFAULT CHARSET=utf8mb4;

-- Rights flags: 1 grants, anything else does not; a new unit has none.
CREATE TABLE IF NOT EXISTS users_role (
  `company` varchar(255) NOT NULL,
  `shangji` varchar(255) NULL,
  `creator` varchar(255) NULL,
  `adds` int NOT NULL DEFAULT 0,
  `dels` int NOT NULL DEFAULT 0,
  `search` int NOT NULL DEFAULT 0,
  `revise` int NOT NULL DEFAULT 0,
  `basics` int NOT NULL DEFAULT 0,
  `usermanage` int NOT NULL DEFAULT 0,
  `airports` int NOT NULL DEFAULT 0,
  `jkfx` int NOT NULL DEFAULT 0,
  `obstacle` int NOT NULL DEFAULT 0,
  UNIQUE KEY `users_role_company` (`company`),
  KEY `users_role_shangji` (`shangji`)
) DEFAULT CHARSET=utf8mb4;

-- The airport module flag is named airport here, airports in users_role.
CREATE TABLE IF NOT EXISTS users_role_del (
  `company` varchar(255) NULL,
  `shangji` varchar(255) NULL,
  `creator` varchar(255) NULL,
  `adds` int NULL,
  `dels` int NULL,
  `search` int NULL,
  `revise` int NULL,
  `basics` int NULL,
  `usermanage` int NULL,
  `airport` int NULL,
  `jkfx` int NULL,
  `obstacle` int NULL,
  `deltor` varchar(255) NULL
) DEFAULT CHARSET=utf8mb4;
