-- Inspection projects (Patrolcore and the inspection plug-ins): one project
-- is one database; these are its thirteen tables, parents before the tables
-- that refer to them.
--
-- Patrolcore creates the same tables in code when it selects a project
-- database (PipelineDataSet::creatalltable, inspection/src/PipelineDataSet.cpp);
-- that code is the source of truth and this file repeats it statement for
-- statement, so whichever runs first the tables come out the same (a test
-- compares the two).
CREATE TABLE IF NOT EXISTS proj (`id` int not null auto_increment primary key, `name` varchar(30) not null, `dirpath` text not null) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS pipeline (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `fid` int not null, `kmzstr` text not null) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS management (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `fid` int not null, foreign key (`fid`) references `pipeline`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS site (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `fid` int not null, foreign key (`fid`) references `management`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS specialpolygon (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `polygon` text not null, `fillcolor` varchar(50) not null, `bordercolor` varchar(50) not null, `borderwith` int not null, `fillopacity` float not null, `attri` text not null, `m_level` int not null, `fid` int not null, foreign key (`fid`) references `management`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS station (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `projection` text not null, `fid` int not null, foreign key (`fid`) references `site`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS polygonitem (`id` int not null auto_increment primary key, `obdata` varchar(20) not null, `path` text not null, `fid` int not null, foreign key (`fid`) references `specialpolygon`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS malfunction (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `attri` text not null, `fid` int not null, foreign key (`fid`) references `management`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS specialpoint (`id` int not null auto_increment primary key, `name` varchar(30) not null, `kmzstr` text not null, `attri` text not null, `fid` int not null, `coor` varchar(50) not null) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS specialarea (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `polygon` text not null, `fillcolor` varchar(50) not null, `bordercolor` varchar(50) not null, `borderwith` int not null, `fillopacity` float not null, `attri` text not null, `fid` int not null) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS stationitem (`id` int not null auto_increment primary key, `obdata` varchar(20) not null, `eopath` text not null, `dsmpath` text not null, `dompath` text not null, `diffpath` text not null, `classdiffpath` text not null, `comparedata` varchar(20) not null, `fid` int not null) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS surveyarea (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `fid` int not null, `kmzstr` text not null) DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS oilstation (`id` int not null auto_increment primary key, `name` varchar(30) not null, `coor` varchar(50) not null, `kmzstr` text not null, `projection` text not null, `fid` int not null, foreign key (`fid`) references `surveyarea`(`id`) on delete cascade) DEFAULT CHARSET=utf8mb4;
