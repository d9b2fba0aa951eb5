# 计日工表: 人工、材料、机械三段, 各段小计和总计的名称锁定.
@grid TreeList_MRGLimited
@file 单位暂列费用/暂列人工.ZLRG
@file 专业暂列费用/计日工/{T}.ZLRG
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@columns 序号|名称|计量单位|数量|变量|FlagLock
0|一|人工|||Unit_WorkFeeBegin|0
0|1|普工|工日|10||6
0|2|技工|工日|10||6
0||人工小计|||Unit_WorkFeeTotal|0
0|二|材料|||Unit_MaterialFeeBegin|0
0|1|水泥 42.5|t|1||6
0|2|黄砂(中粗)|t|5||6
0|3|碎石 5~40mm|t|5||6
0||材料小计|||Unit_MaterialFeeTotal|0
0|三|施工机械|||Unit_MachineFeeBegin|0
0|1|履带式单斗挖掘机 1m3|台班|1||6
0|2|汽车式起重机 16t|台班|1||6
0|3|自卸汽车 15t|台班|1||6
0||机械小计|||Unit_MachineFeeTotal|0
0||总计|||Unit_Sum_Total|0
