-- Keywords in any case; names in German, Greek, Russian and Japanese.
SELECT name, größe AS fläche FROM städte
  WHERE land = 'Österreich' And einwohner > 100000 ORDER BY name desc;
insert Into πόλεις (όνομα, πληθυσμός) Values ('Αθήνα', 3153000);
Delete from города where название = 'Москва';
select * from 東京の区 where 人口 >= 200000;
