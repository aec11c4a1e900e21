-- A small demo for trying the tools on a fresh database after the schema:
-- a unit tree, the demo user in it, one airport with a runway and its key
-- points, obstacle categories and the "test" analysis's obstacles, two
-- labels and two house records. Applying it again adds nothing.
--
-- @demo_user is the host's user name ([user] name in globehost.ini);
-- scripts/localdb.sh sets it. The user gets no password: set one with the
-- user management tools.

INSERT IGNORE INTO users_role (company, shangji, creator, adds, dels, search, revise, basics, usermanage, airports, jkfx, obstacle)
VALUES ('超级用户', '', 'admin', 1, 1, 1, 1, 1, 1, 1, 1, 1),
       ('演示单位', '超级用户', 'admin', 1, 0, 1, 1, 1, 0, 1, 1, 1);

INSERT IGNORE INTO pc_users (name, username, password, company, creator, createTime)
VALUES ('演示用户', @demo_user, NULL, '超级用户', 'admin', NOW());

INSERT IGNORE INTO airport_info (NAME, LEVEL, TYPE, COMPANY, ADMINISTRATIVE_AREA)
VALUES ('演示机场', '一级', '民用机场', '演示单位', '北京市');

INSERT INTO airstrip_info (NUMBER, LENGTH, WIDTH, AIRPORTNAME, COORSYSTEM, TUOQIU, PROJNAME, PROJPATH,
                           CENTER_LONGTITUDE1, CENTER_LATITUDE1, CENTER_HEIGHT1,
                           CENTER_LONGTITUDE2, CENTER_LATITUDE2, CENTER_HEIGHT2, TRUE_NORTH)
SELECT '01', 3200, 45, '演示机场', '地理坐标系', 'WGS84', NULL, NULL,
       116.38000000, 39.90000000, 40, 116.41500000, 39.91000000, 42, '71'
FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM airstrip_info WHERE AIRPORTNAME = '演示机场' AND NUMBER = '01');

INSERT INTO airstrip_keypoints (NAME, AIRPORT_NAME, AIRSTRIP_NUMBER, X, Y, Z)
SELECT * FROM (SELECT '端点一' AS n, '演示机场' AS a, '01' AS r, 116.38000000 AS x, 39.90000000 AS y, 40 AS z
               UNION ALL SELECT '中点', '演示机场', '01', 116.39750000, 39.90500000, 41
               UNION ALL SELECT '端点二', '演示机场', '01', 116.41500000, 39.91000000, 42) AS p
WHERE NOT EXISTS (SELECT 1 FROM airstrip_keypoints WHERE AIRPORT_NAME = '演示机场' AND AIRSTRIP_NUMBER = '01');

INSERT INTO class_define (class_name, class_code)
SELECT * FROM (SELECT '未分类' AS n, 0 AS c UNION ALL SELECT '建筑物', 1 UNION ALL SELECT '植被', 2
               UNION ALL SELECT '塔架', 3) AS d
WHERE NOT EXISTS (SELECT 1 FROM class_define);

INSERT IGNORE INTO test_table (id, unit_name, airport_name, airport_level, airport_class, cluster_class, building_high,
                               Ultrahigh, jkPosition, centerPt_x, centerPt_y, centerPt_z, Area, class_id)
VALUES (1, '演示单位', '演示机场', '一级', '民用机场', '建筑物', '85.2', '12.4', '进近面', '116.372', '39.8975', '85.2', '1250', 1),
       (2, '演示单位', '演示机场', '一级', '民用机场', '塔架', '120.5', '30.1', '内水平面', '116.401', '39.9150', '120.5', '36', 3);

INSERT INTO labelpoints (name, size, color, pos, iconname, groupname)
SELECT * FROM (SELECT '学校' AS n, 24 AS s, '255,255,0,255' AS c, '116.391,39.9075,52' AS p, 'icon/school.png' AS i, '演示' AS g
               UNION ALL SELECT '医院', 24, '255,0,0,255', '116.402,39.9021,48', 'icon/hospital.png', '演示') AS l
WHERE NOT EXISTS (SELECT 1 FROM labelpoints WHERE groupname = '演示');

INSERT INTO bdc_fwsx (`房屋所有权人`, `证件号码`, `房屋坐落`)
SELECT * FROM (SELECT '王小明' AS o, '110101199001011234' AS d, '北京市东城区演示路1号' AS l
               UNION ALL SELECT '李红', '110101198505052345', '北京市东城区演示路2号') AS h
WHERE NOT EXISTS (SELECT 1 FROM bdc_fwsx);
