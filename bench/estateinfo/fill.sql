-- 100,000 rows of bdc_fwsx: owners of two or three Chinese characters (one
-- in ten has 王), identity numbers and locations; every other column holds
-- a short text, as an exported property table does.
SET SESSION max_recursive_iterations = 200000;
INSERT INTO bdc_fwsx (`房屋所有权人`, `证件号码`, `房屋坐落`, FIELD_01, FIELD_02, FIELD_20, FIELD_40, FIELD_60)
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
SELECT CONCAT(ELT(1 + i % 10, '王', '李', '张', '刘', '陈', '杨', '赵', '黄', '周', '吴'),
              ELT(1 + (i DIV 10) % 7, '小明', '红', '建国', '丽', '伟', '芳', '强')),
       LPAD(110101190001010000 + i, 18, '0'),
       CONCAT('北京市东城区演示路', i, '号'),
       CONCAT('F1-', i), CONCAT('F2-', i), 'x', 'y', 'z'
FROM n;
